#include "panels/result/tab_list.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QTableView>
#include <algorithm>
#include <new>
#include <vector>

#include "app/ostrana_app.h"
#include "core/results/clipboard_tables.h"
#include "panels/result/region_row_model.h"
#include "platform/device_context.h"
#include "platform/handlers.h"
#include "res/dialog_result.h"
#include "res/strings.h"
#include "res/strings_result.h"
#include "res/tr.h"

namespace {

struct ColumnSpec {
    const char* title;
    int width;
};
constexpr ColumnSpec kColumns[] = {
    {res::kListColumnLabel, 40},
    {res::kListColumnPixels, 80},
    {res::kListColumnGray, 130},
};
} // namespace

Tab_List::Tab_List() : platform::Dialog(res::TabListDialog()), m_pRows(new RegionRowModel(this)) {}

Tab_List::~Tab_List() = default;

QTableView* Tab_List::List() const { return controlAs<QTableView>(res::IDC_LIST_REGIONS); }

bool Tab_List::OnInitDialog()
{
    if (QTableView* list = List()) {
        list->setModel(m_pRows);
        list->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        list->horizontalHeader()->setStretchLastSection(false);
        list->horizontalHeader()->setHighlightSections(false);
        list->setWordWrap(false);
    }
    ClearList();
    SetupColumns();
    m_showLabels = 1;
    m_selColor = res::defaults::kSelectionColor;
    PaintSwatch();
    UpdateData(false);
    return true;
}

void Tab_List::DoDataExchange(platform::DataExchange& dx) { dx.Check(res::IDC_LIST_LABEL, m_showLabels); }

void Tab_List::OnCommand(int id)
{
    if (id == res::IDC_LIST_LABEL)
        OnLabelClicked();
    else if (id == res::IDC_LIST_SET_COLOR)
        OnSetColor();
    else if (id == res::IDC_LIST_COPY)
        OnCopyList();
}

void Tab_List::ClearList()
{
    m_pRows->DeleteAllRows();
    for (int n = m_pRows->columnCount(); n > 0; --n)
        m_pRows->DeleteColumn(0);
}

void Tab_List::SetupColumns()
{
    const int mode = COstranaApp::Get()->m_mode;
    if (mode != MODE_MANUAL && mode != MODE_AUTO)
        return;
    QTableView* list = List();
    int index = 0;
    for (const ColumnSpec& c : kColumns) {
        if (m_pRows->InsertColumn(index, {res::Tr(c.title), c.width}) && list)
            list->horizontalHeader()->resizeSection(index, c.width);
        ++index;
    }
}

void Tab_List::FillManualRows()
{
    const COstranaApp* app = COstranaApp::Get();
    if (app->m_mode != MODE_MANUAL)
        return;
    const int n = app->m_manual.count;
    // The region just added has index n - 1; with no region there is no row to add.
    if (n < 1 || n > app->m_manual.Capacity())
        return;
    const auto slot = static_cast<std::size_t>(n - 1);
    m_pRows->InsertRow(n - 1, {n, app->m_manual.pixelCount[slot], app->m_manual.meanGray[slot]});
}

void Tab_List::FillAutoRows()
{
    const COstranaApp* app = COstranaApp::Get();
    if (app->m_mode != MODE_AUTO || app->m_auto.count <= 0)
        return;
    const RegionSet& set = app->m_auto;
    const int n = std::min(set.count, set.Capacity());
    std::vector<RegionRowModel::Row> rows;
    try {
        rows.reserve(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        return;
    }
    for (int i = 0; i < n; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        rows.push_back({i + 1, set.pixelCount[slot], set.meanGray[slot]});
    }
    m_pRows->InsertRows(0, rows);
}

void Tab_List::RemoveLastManualRow() { m_pRows->DeleteRow(COstranaApp::Get()->m_manual.count); }

void Tab_List::RedrawPage()
{
    UpdateData(false);
    update();
}

bool Tab_List::IsLabelShown()
{
    UpdateData(true);
    return m_showLabels == 1;
}

COLORREF Tab_List::GetSelectionColor() { return m_selColor; }

void Tab_List::OnLabelClicked()
{
    // The member follows the box at once, so that a RedrawPage before the view's next paint
    // keeps the user's choice.
    UpdateData(true);
    COstranaApp::Get()->Flow().RefreshDisplay();
}

void Tab_List::PaintSwatch()
{
    if (auto* swatch = controlAs<QLabel>(res::IDC_LIST_SWATCH)) {
        QPalette palette = swatch->palette();
        palette.setColor(QPalette::Window, platform::ColorFromRef(m_selColor));
        swatch->setPalette(palette);
        swatch->setAutoFillBackground(true);
    }
}

void Tab_List::OnSetColor()
{
    // The dialog starts on the highlight colour in use; it has no owner.
    const std::optional<std::uint32_t> chosen = platform::ChooseColor(nullptr, m_selColor);
    if (chosen)
        SetSelectionColor(*chosen);
}

void Tab_List::SetSelectionColor(COLORREF color)
{
    m_selColor = color;
    PaintSwatch();
    update();
}

void Tab_List::SetLabelShown(bool shown)
{
    m_showLabels = shown ? 1 : 0;
    UpdateData(false);
}

void Tab_List::OnListClick(int /*id*/)
{
    QTableView* list = List();
    int sel = -1;
    if (list && list->selectionModel()) {
        for (const QModelIndex& index : list->selectionModel()->selectedRows())
            if (sel < 0 || index.row() < sel)
                sel = index.row();
    }
    COstranaApp::Get()->Flow().SelectRegion(sel);
}

void Tab_List::OnCopyList()
{
    const COstranaApp* app = COstranaApp::Get();
    if (!app->m_imageLoaded)
        return;
    std::string table;
    if (!tables::BuildRegionTable(*app, table)) {
        platform::MessageBox(this, QString(), res::Tr(res::kCaptionClipboardError));
        return;
    }
    if (table.empty()) {
        platform::EmptyClipboard();
        return;
    }
    if (!platform::SetClipboardText(QString::fromStdString(table)))
        platform::MessageBox(this, QString(), res::Tr(res::kCaptionClipboardError));
}
