/*
 * Keeps the table of regions in step with the application's region sets and turns selected rows
 * back into region slots. A row holds three numbers; further columns hold measure texts, which
 * RefreshMeasures works out again after rows or columns change. ClearList and SetupColumns prepare
 * the columns before rows are filled in. The choice of further columns is stored in the user
 * configuration and also decides whether automatic runs take measures.
 */
#include "panels/result/tab_list.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <algorithm>
#include <new>
#include <vector>

#include "app/ostrana_app.h"
#include "app/user_config.h"
#include "core/measures/pixel_scale.h"
#include "core/results/clipboard_tables.h"
#include "panels/result/region_row_model.h"
#include "platform/device_context.h"
#include "platform/handlers.h"
#include "res/dialog_result.h"
#include "res/resource_ids.h"
#include "res/strings.h"
#include "res/strings_measures.h"
#include "res/strings_result.h"
#include "res/tr.h"

namespace {

// Titles are kept untranslated so that the tables can be constexpr; res::Tr is applied when a
// column or menu entry is made.
struct ColumnSpec {
    const char* title;
    int width;
};
// The order must match the three numbers of a row as the fill methods write them: region number,
// pixel count, mean gray.
constexpr ColumnSpec kColumns[] = {
    {res::kListColumnLabel, 40},
    {res::kListColumnPixels, 80},
    {res::kListColumnGray, 130},
};
using records::MeasureColumn;

struct FurtherSpec {
    MeasureColumn column;
    const char* title;
};
// This order is also the order of the menu entries and of the columns shown; a measure not listed
// here is not offered.
constexpr FurtherSpec kFurther[] = {
    {MeasureColumn::AreaUm2, res::kColumnAreaUm2},
    {MeasureColumn::CentroidX, res::kColumnCentroidX},
    {MeasureColumn::CentroidY, res::kColumnCentroidY},
    {MeasureColumn::BboxX, res::kColumnBboxX},
    {MeasureColumn::BboxY, res::kColumnBboxY},
    {MeasureColumn::BboxW, res::kColumnBboxW},
    {MeasureColumn::BboxH, res::kColumnBboxH},
    {MeasureColumn::Perimeter, res::kColumnPerimeter},
    {MeasureColumn::Circularity, res::kColumnCircularity},
    {MeasureColumn::EquivalentDiameter, res::kColumnEquivalentDiameter},
    {MeasureColumn::MajorAxis, res::kColumnMajorAxis},
    {MeasureColumn::MinorAxis, res::kColumnMinorAxis},
    {MeasureColumn::Orientation, res::kColumnOrientation},
    {MeasureColumn::FeretMax, res::kColumnFeretMax},
    {MeasureColumn::FeretMin, res::kColumnFeretMin},
    {MeasureColumn::Solidity, res::kColumnSolidity},
    {MeasureColumn::MeanR, res::kColumnMeanR},
    {MeasureColumn::MeanG, res::kColumnMeanG},
    {MeasureColumn::MeanB, res::kColumnMeanB},
    {MeasureColumn::MinGray, res::kColumnMinGray},
    {MeasureColumn::MaxGray, res::kColumnMaxGray},
    {MeasureColumn::IntegratedDensity, res::kColumnIntegratedDensity},
    {MeasureColumn::TouchesEdge, res::kColumnTouchesEdge},
    {MeasureColumn::Class, res::kColumnClass},
};
constexpr int kFurtherWidth = 80;
// Decimals of the list's figures (the saved table has them all).
constexpr int kListDecimals = 3;
const QString kColumnsKey = QStringLiteral("list/measureColumns");

// The empty title is only a fallback: the callers pass columns that come from kFurther.
const char* TitleOf(MeasureColumn column)
{
    for (const FurtherSpec& f : kFurther)
        if (f.column == column)
            return f.title;
    return "";
}

} // namespace

const std::vector<records::MeasureColumn>& Tab_List::OfferedColumns()
{
    static const std::vector<MeasureColumn> offered = [] {
        std::vector<MeasureColumn> v;
        for (const FurtherSpec& f : kFurther)
            v.push_back(f.column);
        return v;
    }();
    return offered;
}

// The model has the page as its Qt parent and is deleted with it, so the destructor has nothing to
// free.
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
        // Lets eventFilter see the Del key before the table does.
        list->installEventFilter(this);
    }
    // The further columns kept from the last start, by their names in the measures table.
    const QStringList kept = userconfig::ReadList(kColumnsKey);
    // Walking the offered columns, not the stored names, gives the fixed order and drops names no
    // longer known.
    for (const MeasureColumn c : OfferedColumns())
        if (kept.contains(QString::fromLatin1(records::MeasureColumnName(c))))
            m_further.push_back(c);
    // Shown measures are taken by the automatic runs as they go.
    COstranaApp::Get()->m_measureRuns = !m_further.empty();
    if (auto* button = controlAs<QPushButton>(res::IDC_LIST_COLUMNS)) {
        m_columnsMenu = new QMenu(this);
        for (const MeasureColumn c : OfferedColumns()) {
            QAction* action = m_columnsMenu->addAction(res::Tr(TitleOf(c)));
            action->setCheckable(true);
            // The check mark is set before the signal is connected; otherwise restoring the choice
            // would run OnColumnToggled and write the configuration again.
            action->setChecked(std::find(m_further.begin(), m_further.end(), c) != m_further.end());
            connect(action, &QAction::toggled, this, [this, c](bool on) { OnColumnToggled(c, on); });
        }
        button->setMenu(m_columnsMenu);
    }
    // SetupColumns inserts from index 0 and removes nothing, so old columns must go first.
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
    // The columns after the deleted one move down, so the next to go is again at index 0.
    for (int n = m_pRows->columnCount(); n > 0; --n)
        m_pRows->DeleteColumn(0);
}

// In a mode other than manual or automatic the list stays without columns. Columns already present
// are not checked for, so a second call without ClearList would double them.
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
    InsertFurtherColumns();
}

void Tab_List::InsertFurtherColumns()
{
    QTableView* list = List();
    for (const MeasureColumn c : m_further) {
        // Taken before the insert, so it is the new column's own index and can be used for its
        // width.
        const int index = m_pRows->columnCount();
        if (m_pRows->InsertColumn(index, {res::Tr(TitleOf(c)), kFurtherWidth}) && list)
            list->horizontalHeader()->resizeSection(index, kFurtherWidth);
    }
}

// Rebuilds the whole choice instead of adding at the end, so the columns keep the offered order:
// with the perimeter shown, switching on the area puts the area before it.
void Tab_List::OnColumnToggled(MeasureColumn column, bool shown)
{
    std::vector<MeasureColumn> chosen;
    for (const MeasureColumn c : OfferedColumns()) {
        const bool was = std::find(m_further.begin(), m_further.end(), c) != m_further.end();
        // The toggled column takes its new state, the others keep the one they had.
        if (c == column ? shown : was)
            chosen.push_back(c);
    }
    // Replaced only now, because the loop above still looks up the former choice in m_further.
    m_further = std::move(chosen);
    COstranaApp::Get()->m_measureRuns = !m_further.empty();
    QStringList names;
    for (const MeasureColumn c : m_further)
        names << QString::fromLatin1(records::MeasureColumnName(c));
    userconfig::WriteList(kColumnsKey, names);
    // Only the page's own further columns go; the first three stay as they are.
    if (m_pRows->columnCount() >= 3) {
        // With fewer than three columns the list is not set up; the choice then waits in m_further
        // for the next SetupColumns.
        while (m_pRows->columnCount() > 3)
            m_pRows->DeleteColumn(3);
        InsertFurtherColumns();
    }
    RefreshMeasures();
}

// Measures are matched to rows by position alone: the first goes to the first row, and so on. The
// rows must therefore stand in the order in which MeasuresOf returns the regions. Without further
// columns or rows, empty texts replace the old ones.
void Tab_List::RefreshMeasures()
{
    const COstranaApp* app = COstranaApp::Get();
    std::vector<std::vector<QString>> texts;
    if (!m_further.empty() && m_pRows->rowCount() > 0) {
        const measures::PixelScale scale = measures::PixelScaleOf(*app);
        // An unknown scale is passed on as an area of 0.
        const double area = scale.Known() ? scale.Area() : 0;
        try {
            const std::vector<measures::RegionMeasures> all = records::MeasuresOf(*app);
            // The shorter of the two decides: five measures and four rows give four lines of text,
            // so neither side is indexed past its end.
            texts.resize(std::min<std::size_t>(all.size(), static_cast<std::size_t>(m_pRows->rowCount())));
            for (std::size_t r = 0; r < texts.size(); ++r)
                for (const MeasureColumn c : m_further) {
                    if (c == MeasureColumn::TouchesEdge)
                        texts[r].push_back(all[r].touchesEdge ? res::Tr(res::kTouchesEdgeYes) : QString());
                    else
                        texts[r].push_back(QString::fromStdString(records::MeasureText(all[r], c, area, kListDecimals)));
                }
        } catch (const std::bad_alloc&) {
            // Half-filled texts are dropped, so the further columns show blanks, not a mixture of
            // complete and incomplete rows.
            texts.clear();
        }
    }
    m_pRows->SetFurtherTexts(std::move(texts));
}

// Adds one row for the newest region only, so it has to run once after each region added;
// ReplaceRows builds the whole list.
void Tab_List::FillManualRows()
{
    const COstranaApp* app = COstranaApp::Get();
    if (app->m_mode != MODE_MANUAL)
        return;
    const int n = app->m_manual.count;
    // The region just added has index n - 1; with no region there is no row to add. Its row
    // comes last, after the rows of the regions held before it.
    if (n < 1 || n > app->m_manual.Capacity())
        return;
    // With a count of 4 the row is number 4 with the values of slot 3.
    const auto slot = static_cast<std::size_t>(n - 1);
    m_pRows->InsertRow(m_pRows->rowCount(), {n, app->m_manual.pixelCount[slot], app->m_manual.meanGray[slot]});
    RefreshMeasures();
}

void Tab_List::FillAutoRows()
{
    const COstranaApp* app = COstranaApp::Get();
    if (app->m_mode != MODE_AUTO || app->m_auto.count <= 0)
        return;
    const RegionSet& set = app->m_auto;
    const int n = std::min(set.count, set.Capacity());
    std::vector<RegionRowModel::Row> rows;
    // All the room is reserved up front, so the loop below cannot run out of memory halfway; on
    // failure the list stays as it was.
    try {
        rows.reserve(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        return;
    }
    for (int i = 0; i < n; ++i) {
        // Slots without a region give no row, but the numbers are not closed up: with slots 0 and
        // 2 held, the rows are numbered 1 and 3.
        if (!set.Holds(i))
            continue;
        const auto slot = static_cast<std::size_t>(i);
        rows.push_back({i + 1, set.pixelCount[slot], set.meanGray[slot]});
    }
    // The rows go in at the top and nothing is cleared here; a caller that wants only these rows
    // empties the list first.
    m_pRows->InsertRows(0, rows);
    RefreshMeasures();
}

// Unlike the fill methods, this drops the old rows first and serves both modes, so it can follow
// any change to the active set.
void Tab_List::ReplaceRows()
{
    const COstranaApp* app = COstranaApp::Get();
    m_pRows->DeleteAllRows();
    if (app->m_mode != MODE_MANUAL && app->m_mode != MODE_AUTO)
        return;
    const RegionSet& set = app->ActiveSet();
    const int n = std::min(set.count, set.Capacity());
    std::vector<RegionRowModel::Row> rows;
    try {
        rows.reserve(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
        // The old rows are already gone here, so the further texts are brought into line with the
        // empty list.
        RefreshMeasures();
        return;
    }
    for (int i = 0; i < n; ++i)
        if (set.Holds(i))
            rows.push_back({i + 1, set.pixelCount[static_cast<std::size_t>(i)], set.meanGray[static_cast<std::size_t>(i)]});
    m_pRows->InsertRows(0, rows);
    RefreshMeasures();
}

// On an empty list the index is -1, which DeleteRow ignores.
void Tab_List::RemoveLastManualRow()
{
    // The newest region held has the last row.
    m_pRows->DeleteRow(m_pRows->rowCount() - 1);
    RefreshMeasures();
}

void Tab_List::RedrawPage()
{
    UpdateData(false);
    update();
}

// The check box is read first and overrides the member, so a value set in the member alone would
// be lost here.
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
        // A label does not fill its background by default; without this the palette colour would
        // not show.
        swatch->setAutoFillBackground(true);
    }
}

void Tab_List::OnSetColor()
{
    // The dialog starts on the highlight colour in use; it has no owner.
    const std::optional<std::uint32_t> chosen = platform::ChooseColor(nullptr, m_selColor);
    // Without a choice the colour in use stays.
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
    // Rows name their regions by number: slot = number - 1.
    COstranaApp::Get()->Flow().SelectRegions(SelectedSlots());
}

// The slot comes from the region number in the row, not from the row's position, because the two
// part where slots are empty: rows numbered 1 and 3 give slots 0 and 2. Qt promises no order for
// the selected rows, hence the sort.
std::vector<int> Tab_List::SelectedSlots() const
{
    std::vector<int> regionSlots;
    QTableView* list = List();
    if (list && list->selectionModel())
        for (const QModelIndex& index : list->selectionModel()->selectedRows())
            if (index.row() >= 0 && index.row() < m_pRows->rowCount())
                regionSlots.push_back(m_pRows->RowAt(index.row())[0] - 1);
    std::sort(regionSlots.begin(), regionSlots.end());
    return regionSlots;
}

// Only Del without modifiers is taken; other keys go on to the base class. Returning true keeps
// the table from handling the key as well.
bool Tab_List::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == List() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete &&
        static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
        // The selection first, as a click would have given it.
        COstranaApp* app = COstranaApp::Get();
        // The command acts on the application's selection, so that must match the rows before the
        // command is sent.
        app->Flow().SelectRegions(SelectedSlots());
        app->OnCommand(res::ID_EDIT_DELETE);
        return true;
    }
    return platform::Dialog::eventFilter(watched, event);
}

// If the table cannot be built, a message appears and the clipboard is left alone. A table built
// but empty clears the clipboard, so no earlier copy is mistaken for the current list.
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
