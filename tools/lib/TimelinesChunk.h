#pragma once
// The timelines chunk TMLN.
#include "GameDataWriter.h"
#include "JsonField.h"

#include <memory>
#include <optional>

namespace tools {

struct TimelineMomentDef
{
    int32_t time = 0;
    std::string code; // the code entry it runs; empty: none (offset 0)
};

struct TimelineDef
{
    bool present = true; // false: the slot's offset is 0
    std::optional<std::string> name; // none: name offset 0
    std::vector<TimelineMomentDef> moments; // written in the order given
};

// A count, the entry offsets (0 for an empty slot), then per timeline its name, its moment count
// and per moment its time and the offset of its code entry's record in CODE.
class TimelinesChunk : public ChunkWriter
{
public:
    explicit TimelinesChunk(std::vector<TimelineDef> timelines) : m_timelines(std::move(timelines)) {}
    std::string Tag() const override { return "TMLN"; }
    void Write(GameDataWriter& out) const override;

private:
    std::vector<TimelineDef> m_timelines;
};

// JSON "timelines": an array of {name, moments: [[time, code], ...]} or null; a null name is none,
// a null or empty code runs nothing.
std::unique_ptr<ChunkWriter> ReadTimelinesChunk(const JsonField& value);

} // namespace tools
