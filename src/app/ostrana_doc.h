#pragma once
#include "platform/doc_view.h"

// The image document: it holds no data; the analysis state lives in the application object.
class COstranaDoc : public platform::Document {
    Q_OBJECT
public:
    void Serialize(bool) override {}
};
