#pragma once
#include "res/defaults.h"
#include "core/state/colorref.h"
#include "core/state/page_interfaces.h"
#include "platform/dialog.h"

#include <vector>

#include "core/results/measure_lines.h"

class QMenu;
class QTableView;
class RegionRowModel;

// The list page (dialog 135): one row per region of the active mode, the switch for the region
// numbers in the image, the highlight colour and the copy of the region table.
class Tab_List : public platform::Dialog, public TabListOps {
    Q_OBJECT
public:
    Tab_List();
    ~Tab_List() override;

    void ClearList() override;
    void SetupColumns() override;
    void FillManualRows() override;
    void FillAutoRows() override;
    void RemoveLastManualRow() override;
    void RedrawPage() override;
    bool IsLabelShown() override;
    COLORREF GetSelectionColor() override;
    void RefreshMeasures() override;
    void ReplaceRows() override;
    // The slots of the rows selected, lowest first.
    std::vector<int> SelectedSlots() const;
    // The measures the page offers as further columns, in their order, and those shown.
    static const std::vector<records::MeasureColumn>& OfferedColumns();
    const std::vector<records::MeasureColumn>& ShownColumns() const { return m_further; }
    QMenu* ColumnsMenu() const { return m_columnsMenu; }
    // The check box and the swatch set as the user sets them; the caller refreshes the view.
    void SetLabelShown(bool shown);
    void SetSelectionColor(COLORREF color);

    QTableView* List() const;
    RegionRowModel* Rows() const { return m_pRows; }

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnCommand(int id) override;
    void OnListClick(int id) override;
    // Del on the list deletes the rows selected, as 編集 → 削除 does.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnLabelClicked();
    void OnSetColor();
    void OnCopyList();
    // The swatch shows the highlight colour.
    void PaintSwatch();
    // A further column chosen or put away: the columns after the first three made again.
    void OnColumnToggled(records::MeasureColumn column, bool shown);
    void InsertFurtherColumns();

    RegionRowModel* m_pRows = nullptr; // owned by the page
    int m_showLabels = 0;
    COLORREF m_selColor = res::defaults::kSelectionColor;
    std::vector<records::MeasureColumn> m_further; // kept between starts (app/user_config)
    QMenu* m_columnsMenu = nullptr;                 // owned by the page
};
