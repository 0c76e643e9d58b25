/*
 * Reads timelines from JSON and writes them as the TMLN chunk. ReadTimelinesChunk keeps an empty
 * slot for a null item, and Write gives that slot offset 0 and no record, so later timelines keep
 * their numbers. Moments go through in the order given.
 */
#include "TimelinesChunk.h"

#include "CodeChunks.h"
#include "ProgramLayout.h"

namespace tools {

void TimelinesChunk::Write(GameDataWriter& out) const
{
    const std::string t = "timeline.";
    out.U32(static_cast<uint32_t>(m_timelines.size()));
    for (size_t i = 0; i < m_timelines.size(); ++i) {
        if (m_timelines[i].present)
            out.OffsetOf(t + std::to_string(i));
        else
            out.U32(0);
    }
    for (size_t i = 0; i < m_timelines.size(); ++i) {
        const TimelineDef& timeline = m_timelines[i];
        if (!timeline.present)
            continue;
        out.Define(t + std::to_string(i));
        out.TextRefOrNone(timeline.name ? &*timeline.name : nullptr);
        out.U32(static_cast<uint32_t>(timeline.moments.size()));
        for (const TimelineMomentDef& moment : timeline.moments) {
            out.I32(moment.time);
            // The code name is looked up in the program layout, and the resulting index gives the
            // label of its record, so the layout has to know the code entry by the time this runs.
            if (moment.code.empty())
                out.U32(0);
            else
                out.OffsetOf(CodeEntryLabel(static_cast<size_t>(out.Layout().CodeIndex(moment.code))));
        }
    }
}

std::unique_ptr<ChunkWriter> ReadTimelinesChunk(const JsonField& value)
{
    std::vector<TimelineDef> timelines;
    for (const JsonField& item : value.Array()) {
        TimelineDef timeline;
        if (item.IsNull()) {
            timeline.present = false;
            timelines.push_back(timeline);
            continue;
        }
        for (const auto& [key, v] : item.Members({"name", "moments"})) {
            if (key == "name") {
                if (!v.IsNull())
                    timeline.name = v.String();
                continue;
            }
            // Of the two keys asked for, "name" has been dealt with above, so this value is the
            // moments array.
            for (const JsonField& moment : v.Array()) {
                const std::vector<JsonField> pair = moment.Array();
                if (pair.size() != 2)
                    moment.Fail("expected [time, code]");
                TimelineMomentDef def;
                // The bounds passed to Int are those of int32_t, so the cast loses nothing.
                def.time = static_cast<int32_t>(pair[0].Int(INT32_MIN, INT32_MAX));
                // A null leaves the code empty, which Write turns into offset 0.
                if (!pair[1].IsNull())
                    def.code = pair[1].String();
                timeline.moments.push_back(std::move(def));
            }
        }
        timelines.push_back(std::move(timeline));
    }
    return std::make_unique<TimelinesChunk>(std::move(timelines));
}

} // namespace tools
