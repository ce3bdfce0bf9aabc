/*
 * Asks for the choices that opening an image needs and composes the texts shown afterwards.
 * OpenImageFile calls ChoosePage before decoding, then takes the title, warning and note from here
 * once the image is in place. AskFixedRange stands apart: its answer becomes the application's
 * rule for later opens. No state is kept here, and page numbers count from 1, while the page list
 * is indexed from 0.
 */
#include "app/open_image.h"

#include <QStringList>

#include "platform/handlers.h"
#include "res/strings.h"
#include "res/tr.h"

namespace openimage {

std::optional<int> ChoosePage(QWidget* owner, const QString& fileName, const std::vector<image::PageInfo>& pages)
{
    // This covers an empty list as well as a single page, so pages.back() below has an element to
    // read.
    if (pages.size() < 2)
        return 1;
    platform::ListChoiceRequest request;
    request.caption = res::Tr(res::kPageChoiceCaption);
    request.prompt = QString::asprintf(res::Tr(res::kPageChoicePrompt).toUtf8().constData(), fileName.toUtf8().constData(),
                                       static_cast<int>(pages.size()));
    if (pages.back().unreadPagesFollow)
        request.prompt += QLatin1Char('\n') + res::Tr(res::kReasonPagePastLimit);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const image::PageInfo& p = pages[i];
        // The page kind is a table text and is translated here like the format. The argument
        // order, height before width, has to match the format's placeholders.
        request.items << QString::asprintf(res::Tr(res::kPageChoiceItem).toUtf8().constData(), static_cast<int>(i + 1), p.height, p.width,
                                           res::Tr(p.kind.c_str()).toUtf8().constData(), p.bitsPerSample);
    }
    const std::optional<int> row = platform::ChooseFromList(owner, request);
    // A row outside the list counts as a cancel. Rows start at 0, so row 2 gives page 3.
    if (!row || *row < 0 || *row >= static_cast<int>(pages.size()))
        return std::nullopt;
    return *row + 1;
}

std::optional<image::Range16> AskFixedRange(QWidget* owner, const image::Range16& current)
{
    platform::RangeRequest request;
    request.caption = res::Tr(res::kRange16Caption);
    request.lowLabel = res::Tr(res::kRange16Low);
    request.highLabel = res::Tr(res::kRange16High);
    request.minimum = 0;
    request.maximum = 65535;
    // The last limits survive a switch to another rule, because OnCommand then changes the kind
    // alone: after 100 to 4000 and a spell of Auto, the question starts from 100 to 4000 again.
    request.low = current.low;
    request.high = current.high;
    const auto range = platform::AskRange(owner, request);
    // The low end must lie strictly below the high end. An answer of 500 to 500 is treated as a
    // cancel, and the caller keeps its rule.
    if (!range || range->first < 0 || range->first >= range->second || range->second > 65535)
        return std::nullopt;
    return image::Range16{image::Range16Kind::Fixed, range->first, range->second};
}

QString ImageNote(const QString& fileName, const std::vector<image::PageInfo>& pages, int page,
                  const image::Range16& rule)
{
    QStringList parts;
    const int count = static_cast<int>(pages.size());
    if (count > 1)
        parts << QString::asprintf(res::Tr(res::kStatusPage).toUtf8().constData(), page, count);
    // The page is checked against the list before it is used as an index, so an empty list simply
    // adds no range text. Pages of 8 bits or fewer get none either.
    if (page >= 1 && page <= count && pages[static_cast<std::size_t>(page - 1)].bitsPerSample > 8) {
        switch (rule.kind) {
        case image::Range16Kind::Auto:
            parts << res::Tr(res::kStatusRange16Auto);
            break;
        case image::Range16Kind::Full:
            parts << res::Tr(res::kStatusRange16Full);
            break;
        case image::Range16Kind::Fixed:
            parts << QString::asprintf(res::Tr(res::kStatusRange16Fixed).toUtf8().constData(), rule.low, rule.high);
            break;
        }
    }
    if (parts.isEmpty())
        return {};
    return fileName + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

QString WarningAfterOpen(const QString& fileName, const std::string& detail)
{
    // A library's words, one line of the status bar however many it gave.
    const QStringList lines = QString::fromUtf8(detail.data(), static_cast<qsizetype>(detail.size()))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Empty parts are skipped, so a detail of nothing but line breaks gives no message. "a\nb"
    // becomes "a / b".
    if (lines.isEmpty())
        return {};
    return fileName + QStringLiteral(": ") +
           QString::asprintf(res::Tr(res::kStatusWarning).toUtf8().constData(),
                             lines.join(QStringLiteral(" / ")).trimmed().toUtf8().constData());
}

QString WindowTitle(const QString& fileName, int pageCount, int page)
{
    if (pageCount < 2)
        return fileName;
    return fileName + QStringLiteral(" (") +
           QString::asprintf(res::Tr(res::kStatusPage).toUtf8().constData(), page, pageCount) + QLatin1Char(')');
}

} // namespace openimage
