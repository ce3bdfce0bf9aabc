#pragma once
#include "core/state/colorref.h"

// What the analysis code needs of the panels and pages. The windows implement these; the
// analysis state points at them and every call is skipped while a pointer is null.

class FunctionDlgOps {
public:
    virtual ~FunctionDlgOps() = default;
    virtual bool IsAreaEntryOn() = 0;
    virtual void GetToleranceOffsets(int& lowR, int& highR, int& lowG, int& highG, int& lowB,
                                     int& highB) = 0;
    virtual void GetMaskPixelLimits(int& maxCount, int& minCount) = 0;
    virtual void ClearAreaEntry() = 0;
    virtual void ClearActivePageCheck() = 0;
    virtual void ShowPanel(bool show) = 0;
};

class ModePage1Ops {
public:
    virtual ~ModePage1Ops() = default;
    virtual bool IsStartOn() = 0;
    virtual void ClearStart() = 0;
    virtual COLORREF GetFillColor() const = 0;
};

class ModePage2Ops {
public:
    virtual ~ModePage2Ops() = default;
    virtual bool IsTargetPickOn() = 0;
    virtual void ClearTargetPick() = 0;
    virtual void ShowTargetColor() = 0;
    virtual COLORREF GetFillColor() const = 0;
};

class ResultDlgOps {
public:
    virtual ~ResultDlgOps() = default;
    virtual void ShowPanel(bool show) = 0;
};

class TabListOps {
public:
    virtual ~TabListOps() = default;
    virtual void ClearList() = 0;
    virtual void SetupColumns() = 0;
    virtual void FillManualRows() = 0;
    virtual void FillAutoRows() = 0;
    virtual void RemoveLastManualRow() = 0;
    virtual void RedrawPage() = 0;
    virtual bool IsLabelShown() = 0;
    virtual COLORREF GetSelectionColor() = 0;
    // The rows' measures written again (the pixel size changed).
    virtual void RefreshMeasures() {}
    // The rows replaced by one per region the shown mode holds (its results were edited).
    virtual void ReplaceRows() {}
};

class TabHistogramOps {
public:
    virtual ~TabHistogramOps() = default;
    virtual void RecomputeHistogram() = 0;
    virtual void RedrawPage() = 0;
};

class FileInfoOps {
public:
    virtual ~FileInfoOps() = default;
    virtual void ShowCursorInfo(int x, int y, int r, int g, int b, int gray) = 0;
    virtual void ShowImageSize() = 0;
    virtual void ShowFileName() = 0;
    virtual void UpdateInfo() = 0;
    // The result fields as at start-up: empty, until results are measured again.
    virtual void ClearResultFields() = 0;
    // Which pixel size applies, shown again.
    virtual void ShowPixelSize() {}
    // The cursor read-out as at start-up: empty, until the pointer moves over the new image.
    virtual void ClearCursorInfo() {}
};
