/*
 * Turns an edit into a step that can be undone and keeps the steps within a memory bound.
 * StepRecorder copies the slots, counts and globals at Begin; the operation then fills the two
 * label logs; Finish compares the copies with the state and moves the logged runs into the step.
 * History holds its steps in one deque split by m_done: undo and redo only move that mark and hand
 * out the step, and writing its values back is left to the caller.
 */
#include "core/edit/edit_history.h"

#include <algorithm>

namespace edit {

namespace {

// Calls run(start, length, label) for each run of one label other than -1.
template <class Run> void ForLabelledRuns(const int* labels, std::size_t n, const Run& run)
{
    // For labels -1 3 3 -2 this calls run(1, 2, 3) and run(3, 1, -2).
    for (std::size_t i = 0; i < n;) {
        const int label = labels[i];
        if (label == -1) {
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        // LabelRun keeps its length in an int, so a longer run is split at 2147483647 pixels.
        while (end < n && labels[end] == label && end - i < 0x7FFFFFFF)
            ++end;
        run(i, static_cast<int>(end - i), label);
        i = end;
    }
}

} // namespace

void LabelLog::AddLabelled(const int* labels, std::size_t n, int after)
{
    ForLabelledRuns(labels, n, [&](std::size_t start, int length, int label) {
        m_runs.push_back({start, length, label, after});
    });
}

void LabelLog::AddLabelledFrom(const int* labels, std::size_t n, int before)
{
    ForLabelledRuns(labels, n, [&](std::size_t start, int length, int label) {
        m_runs.push_back({start, length, before, label});
    });
}

// Counts capacities, not sizes. Push and the places that drop a step must get the same number for
// it, or m_bytes drifts.
std::size_t Step::Bytes() const
{
    std::size_t bytes = sizeof(Step);
    for (const SetChange* c : {&manual, &autoSet})
        bytes += c->runs.capacity() * sizeof(LabelRun) + c->regionSlots.capacity() * sizeof(SlotChange);
    for (const ResultGlobals* g : {&before, &after})
        for (const CellClass& c : g->classes)
            bytes += sizeof(CellClass) + c.name.capacity();
    return bytes;
}

void History::Push(Step&& step)
{
    // A new step forgets what could be redone.
    while (m_steps.size() > m_done) {
        m_bytes -= m_steps.back().Bytes();
        m_steps.pop_back();
    }
    // Asked for before the step is counted, so that spare capacity left by growing the vectors is
    // not charged to the bound.
    for (SetChange* c : {&step.manual, &step.autoSet}) {
        c->runs.shrink_to_fit();
        c->regionSlots.shrink_to_fit();
    }
    m_bytes += step.Bytes();
    m_steps.push_back(std::move(step));
    m_done = m_steps.size();
    Trim();
}

// Steps leave from the front, so m_done moves down with each; with nothing done the front step is
// the next redo and has to stay.
void History::Trim()
{
    // The newest step stays even when it alone passes the bound: its undo is the one asked for most.
    while (m_bytes > m_bound && m_steps.size() > 1 && m_done > 0) {
        m_bytes -= m_steps.front().Bytes();
        m_steps.pop_front();
        --m_done;
    }
}

void History::Clear()
{
    m_steps.clear();
    m_done = 0;
    m_bytes = 0;
}

// The pointer is into the deque and holds until its step is dropped by Push, Clear or a smaller
// bound.
const Step* History::TakeUndo()
{
    if (m_done == 0)
        return nullptr;
    --m_done;
    return &m_steps[m_done];
}

const Step* History::TakeRedo()
{
    if (m_done >= m_steps.size())
        return nullptr;
    return &m_steps[m_done++];
}

ResultGlobals GlobalsOf(const AnalysisState& state)
{
    return {state.m_resultMode, state.m_resultSearchPixels, state.m_autoMask, state.m_autoLeftOut, state.m_classes};
}

void SetGlobals(AnalysisState& state, const ResultGlobals& globals)
{
    state.m_resultMode = globals.resultMode;
    state.m_resultSearchPixels = globals.resultSearchPixels;
    state.m_autoMask = globals.autoMask;
    state.m_autoLeftOut = globals.autoLeftOut;
    // An empty list keeps the classes the state has.
    if (!globals.classes.empty())
        state.m_classes = globals.classes;
    // The restored list may be shorter than the one the current class was chosen from.
    if (state.m_currentClass < 0 || state.m_currentClass >= static_cast<int>(state.m_classes.size()))
        state.m_currentClass = 0;
}

namespace {

std::vector<RegionSlot> SlotsOf(const RegionSet& set)
{
    std::vector<RegionSlot> regionSlots(static_cast<std::size_t>(set.Capacity()));
    for (int k = 0; k < set.Capacity(); ++k)
        regionSlots[static_cast<std::size_t>(k)] = set.SlotOf(k);
    return regionSlots;
}

// Needs `before` to hold a slot for each k below the set's capacity, so the capacity must not grow
// between Begin and Finish.
SetChange Compare(const RegionSet& set, const std::vector<RegionSlot>& before, int countBefore, LabelLog& log)
{
    SetChange c;
    c.countBefore = countBefore;
    c.countAfter = set.count;
    for (int k = 0; k < set.Capacity(); ++k) {
        const RegionSlot now = set.SlotOf(k);
        if (!(now == before[static_cast<std::size_t>(k)]))
            c.regionSlots.push_back({k, before[static_cast<std::size_t>(k)], now});
    }
    c.runs = std::move(log.Runs());
    log.Runs().clear();
    c.touched = !c.runs.empty() || !c.regionSlots.empty() || c.countBefore != c.countAfter;
    return c;
}

bool SameGlobals(const ResultGlobals& a, const ResultGlobals& b)
{
    return a.resultMode == b.resultMode && a.resultSearchPixels == b.resultSearchPixels &&
           a.autoMask.threshold == b.autoMask.threshold && a.autoMask.channel == b.autoMask.channel &&
           a.autoMask.method == b.autoMask.method && a.autoMask.value == b.autoMask.value &&
           a.autoLeftOut == b.autoLeftOut && a.classes == b.classes;
}

} // namespace

void StepRecorder::Begin(const AnalysisState& state)
{
    m_active = true;
    m_manualLog.Runs().clear();
    m_autoLog.Runs().clear();
    m_manualSlots = SlotsOf(state.m_manual);
    m_autoSlots = SlotsOf(state.m_auto);
    m_manualCount = state.m_manual.count;
    m_autoCount = state.m_auto.count;
    m_globals = GlobalsOf(state);
}

// Ends the recording whatever the result and leaves both logs empty.
bool StepRecorder::Finish(const AnalysisState& state, Step& step)
{
    m_active = false;
    step.manual = Compare(state.m_manual, m_manualSlots, m_manualCount, m_manualLog);
    step.autoSet = Compare(state.m_auto, m_autoSlots, m_autoCount, m_autoLog);
    step.before = m_globals;
    step.after = GlobalsOf(state);
    m_manualSlots.clear();
    m_autoSlots.clear();
    return step.manual.touched || step.autoSet.touched || !SameGlobals(step.before, step.after);
}

} // namespace edit
