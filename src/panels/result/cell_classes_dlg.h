#pragma once
#include <string>

#include "platform/dialog.h"

// The classes of cells (dialog 178): the list of classes with the current one chosen, the
// chosen class's name and colour (or the mode's fill colour), a class added or removed. Every
// change goes to the workflow at once, which repaints the regions and refreshes the pages.
class CellClassesDlg : public platform::Dialog {
    Q_OBJECT
public:
    CellClassesDlg();

    // The controls from the state's classes (after a key, a settings file or an import).
    void ShowClasses();
    // Shows the dialog and brings it to the front.
    void Open();

protected:
    bool OnInitDialog() override;
    void OnCommand(int id) override;
    void OnEditChange(int id) override;
    void OnOK() override;
    void showEvent(QShowEvent* event) override;

private:
    void OnChooseColor();
    void OnAdd();
    void OnRemove();
    // Whether the box holds a name the chosen class may take (given in `name`).
    bool NameTyped(std::string* name = nullptr) const;
    void OnNameFinished();
};
