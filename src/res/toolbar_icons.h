#pragma once
#include <QIcon>

// The tool buttons after About, 16 x 15 as the About button: drawn here, as that one is.
namespace res {

QIcon OpenToolButtonImage();        // an opening folder
QIcon SaveResultsToolButtonImage(); // a disk with a table's lines
QIcon ZoomInToolButtonImage();      // a magnifier with a plus
QIcon ZoomOutToolButtonImage();     // a magnifier with a minus
QIcon ZoomActualToolButtonImage();  // "1:1"
QIcon ZoomFitToolButtonImage();     // a frame with four corners pointing out

} // namespace res
