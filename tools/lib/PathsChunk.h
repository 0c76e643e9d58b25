#pragma once
// The paths chunk PATH.
#include "GameDataWriter.h"
#include "JsonField.h"

#include <memory>

namespace tools {

struct PathPointDef
{
    float x = 0, y = 0, speed = 100;
};

struct PathDef
{
    bool present = true; // false: the slot's offset is 0
    std::string name;
    int kind = 0;         // 0 straight, 1 smooth
    bool closed = true;
    int precision = 4;
    std::vector<PathPointDef> points;
};

class PathsChunk : public ChunkWriter
{
public:
    explicit PathsChunk(std::vector<PathDef> paths) : m_paths(std::move(paths)) {}
    std::string Tag() const override { return "PATH"; }
    void Write(GameDataWriter& out) const override;

private:
    std::vector<PathDef> m_paths;
};

// JSON "paths": an array of {name, kind, closed, precision, points: [[x, y, speed], ...]} or null.
std::unique_ptr<ChunkWriter> ReadPathsChunk(const JsonField& value);

} // namespace tools
