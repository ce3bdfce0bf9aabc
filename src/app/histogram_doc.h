#pragma once
#include "platform/doc_view.h"
#include "res/defaults.h"
#include "res/icons.h"

// The second, placeholder document type: an empty window that draws nothing.
class HistogramDoc : public platform::Document {
    Q_OBJECT
public:
    void Serialize(bool) override {}
};

class HistogramFrm : public platform::ChildFrame {
    Q_OBJECT
public:
    // Both document types show the document icon.
    HistogramFrm() { setWindowIcon(res::DocumentIcon()); }

protected:
    // It holds nothing: shown at a size a user can find and close.
    void PreCreateWindow() override { resize(res::defaults::kEmptyWindowWidth, res::defaults::kEmptyWindowHeight); }
};

class HistogramView : public platform::View {
    Q_OBJECT
public:
    void OnDraw(platform::DeviceContext&) override {}
    // Only the image view prints; this one handles no command.
    bool OnCommand(int) override { return false; }
};
