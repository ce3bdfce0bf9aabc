#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "core/state/analysis_state.h"

namespace edit {

// Pixels start .. start + length - 1 of a label map that went from `before` to `after`.
struct LabelRun {
    std::size_t start = 0;
    int length = 0;
    int before = -1;
    int after = -1;
};

// The label changes of one result set in the order they were made; consecutive pixels with the
// same change share a run. Undone in reverse order, redone in order.
class LabelLog {
public:
    void Add(std::size_t i, int before, int after)
    {
        if (before == after)
            return;
        if (!m_runs.empty()) {
            LabelRun& last = m_runs.back();
            if (last.before == before && last.after == after &&
                last.start + static_cast<std::size_t>(last.length) == i) {
                ++last.length;
                return;
            }
        }
        m_runs.push_back({i, 1, before, after});
    }
    // Writes `label` at pixel i of `labels` and logs the change.
    void Set(int* labels, std::size_t i, int label)
    {
        Add(i, labels[i], label);
        labels[i] = label;
    }
    // Every pixel of the map that is not -1 as changed to `after` (the map is about to be
    // emptied; a run may leave other negative marks than -1 too).
    void AddLabelled(const int* labels, std::size_t n, int after);
    // Every pixel of the map that is not -1 as changed from `before` (-1: the map was empty).
    void AddLabelledFrom(const int* labels, std::size_t n, int before);
    const std::vector<LabelRun>& Runs() const { return m_runs; }
    std::vector<LabelRun>& Runs() { return m_runs; }
    bool Empty() const { return m_runs.empty(); }

private:
    std::vector<LabelRun> m_runs;
};

struct SlotChange {
    int slot = 0;
    RegionSlot before;
    RegionSlot after;
};

// What one step changed in one result set.
struct SetChange {
    bool touched = false;
    int countBefore = 0;
    int countAfter = 0;
    std::vector<LabelRun> runs;
    std::vector<SlotChange> regionSlots;
};

// What a step changed of the state beside the sets.
struct ResultGlobals {
    Mode resultMode = RESULT_NONE;
    long long resultSearchPixels = -1;
    mode2::MaskReport autoMask;
    int autoLeftOut = 0;
    // The list of classes the regions' class numbers refer to.
    std::vector<CellClass> classes;
};

struct Step {
    SetChange manual;
    SetChange autoSet;
    ResultGlobals before;
    ResultGlobals after;
    // Memory the step holds, for the history's bound.
    std::size_t Bytes() const;
};

// The steps that can be undone and redone. Bounded by the memory its steps hold: the oldest
// steps go first when a new one would pass the bound.
class History {
public:
    static constexpr std::size_t kDefaultBound = std::size_t{256} << 20;

    void SetBound(std::size_t bytes) { m_bound = bytes; Trim(); }
    void Push(Step&& step);
    void Clear();
    bool CanUndo() const { return m_done > 0; }
    bool CanRedo() const { return m_done < m_steps.size(); }
    // The step an undo takes back (moved behind the redo point), or null.
    const Step* TakeUndo();
    // The step a redo makes again (moved before the redo point), or null.
    const Step* TakeRedo();
    std::size_t Bytes() const { return m_bytes; }
    std::size_t Steps() const { return m_steps.size(); }

private:
    void Trim();
    std::deque<Step> m_steps;
    std::size_t m_done = 0; // steps 0 .. m_done - 1 are done
    std::size_t m_bytes = 0;
    std::size_t m_bound = kDefaultBound;
};

// Records a step around an operation on the state: the records of both sets are kept at Begin
// and compared at Finish, the label changes come from the sets' logs, which the operation fills.
class StepRecorder {
public:
    void Begin(const AnalysisState& state);
    LabelLog& Log(const AnalysisState& state, const RegionSet& set) { return &set == &state.m_manual ? m_manualLog : m_autoLog; }
    // The step made, or false when nothing changed.
    bool Finish(const AnalysisState& state, Step& step);
    bool Active() const { return m_active; }
    // Forgets what the logs hold (an operation done while no step was recorded).
    void Drop()
    {
        m_manualLog.Runs().clear();
        m_autoLog.Runs().clear();
    }

private:
    bool m_active = false;
    LabelLog m_manualLog;
    LabelLog m_autoLog;
    std::vector<RegionSlot> m_manualSlots;
    std::vector<RegionSlot> m_autoSlots;
    int m_manualCount = 0;
    int m_autoCount = 0;
    ResultGlobals m_globals;
};

ResultGlobals GlobalsOf(const AnalysisState& state);
void SetGlobals(AnalysisState& state, const ResultGlobals& globals);

} // namespace edit
