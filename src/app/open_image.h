#pragma once
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "core/image/image_file.h"

class QWidget;

// The dialogs and texts of opening an image: the page of a file of several, the 16-bit rule
// the user sets for the session, and the status bar's word on what was opened.
namespace openimage {

// The page to open: 1 for a file of one page (or one whose pages cannot be listed: the decoder
// then says why), else the user's choice; nothing when the user cancelled.
std::optional<int> ChoosePage(QWidget* owner, const QString& fileName, const std::vector<image::PageInfo>& pages);

// A fixed range asked of the user, starting from the range last given (0 .. 65535 at first);
// nothing when cancelled.
std::optional<image::Range16> AskFixedRange(QWidget* owner, const image::Range16& current);

// The note the status bar keeps for the image shown: the page of several, the rule that made
// the planes of a page of more than 8 bits. Empty when neither applies.
QString ImageNote(const QString& fileName, const std::vector<image::PageInfo>& pages, int page,
                  const image::Range16& rule);
// The message after an open: a library's warning about the file; empty without one.
QString WarningAfterOpen(const QString& fileName, const std::string& detail);

// The image window's title: the file's name, and which page of several ("a.tif (ページ 2 / 5)").
QString WindowTitle(const QString& fileName, int pageCount, int page);

} // namespace openimage
