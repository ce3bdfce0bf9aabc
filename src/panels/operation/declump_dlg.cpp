/*
 * Edits a copy of the Mode 2 options held in m_options. The constructor also copies the distance
 * and the two switches into plain ints, which DoDataExchange ties to the controls. A split button
 * changes the copy at once, while the other values enter it in OnOK.
 */
#include "panels/operation/declump_dlg.h"

#include <QPushButton>
#include <algorithm>

#include "core/pipeline/declump_stage.h"
#include "res/dialog_declump.h"

DeclumpDlg::DeclumpDlg(const mode2::Options& options) : platform::Dialog(res::DeclumpDialog()), m_options(options)
{
    m_distance = options.splitDistance;
    m_fillHoles = options.fillHoles ? 1 : 0;
    m_excludeEdges = options.excludeEdges ? 1 : 0;
}

void DeclumpDlg::DoDataExchange(platform::DataExchange& dx)
{
    dx.Text(res::IDC_DECLUMP_DISTANCE, m_distance);
    dx.Check(res::IDC_DECLUMP_FILL_HOLES, m_fillHoles);
    dx.Check(res::IDC_DECLUMP_EXCLUDE_EDGES, m_excludeEdges);
}

bool DeclumpDlg::OnInitDialog()
{
    platform::Dialog::OnInitDialog();
    UpdateData(false);
    // The exchange does not cover the split buttons, so they are set separately from
    // m_options.split.
    ShowSplit();
    return true;
}

void DeclumpDlg::ShowSplit()
{
    const std::pair<int, mode2::Split> buttons[] = {{res::IDC_DECLUMP_NONE, mode2::Split::None},
                                                    {res::IDC_DECLUMP_SHAPE, mode2::Split::Shape},
                                                    {res::IDC_DECLUMP_INTENSITY, mode2::Split::Intensity}};
    for (const auto& [id, split] : buttons)
        if (auto* button = controlAs<QPushButton>(id))
            button->setChecked(m_options.split == split);
}

void DeclumpDlg::OnCommand(int id)
{
    switch (id) {
    case res::IDC_DECLUMP_NONE:
        m_options.split = mode2::Split::None;
        break;
    case res::IDC_DECLUMP_SHAPE:
        m_options.split = mode2::Split::Shape;
        break;
    case res::IDC_DECLUMP_INTENSITY:
        m_options.split = mode2::Split::Intensity;
        break;
    default:
        return;
    }
    ShowSplit(); // one pressed at a time; pressing the pressed one keeps it
}

void DeclumpDlg::OnOK()
{
    // When the read fails, the base OnOK is not reached and distance and switches in m_options
    // keep their former values.
    if (!UpdateData(true))
        return;
    // A typed -5 becomes 0, which means estimated; a number above kMaxSplitDistance becomes that
    // limit.
    m_options.splitDistance = std::clamp(m_distance, 0, mode2::kMaxSplitDistance);
    m_options.fillHoles = m_fillHoles != 0;
    m_options.excludeEdges = m_excludeEdges != 0;
    platform::Dialog::OnOK();
}
