#pragma once
#include <QString>
#include <QStringList>

class COstranaApp;

// What main() does around the application object: `ostrana IMAGE` opens the image once the
// program has started.
namespace startup {

// The first argument after the program's name that names a file (Qt has taken its own options
// out already); empty when there is none. Relative names are made whole against the current
// folder now, before anything changes it.
QString ImageFromArguments(const QStringList& arguments);

// Opens that image through the open of 開く as soon as the event loop runs.
void OpenFromCommandLine(COstranaApp& app, const QStringList& arguments);

} // namespace startup
