#include "support/Run_Built_Game.h"

#include "GameDataJson.h"

#include <fstream>

ProcessResult RunBuiltGame(const std::string& assembly, const std::string& json, const std::string& workingDir,
                           const std::vector<std::string>& extraArgs)
{
    tools::GameDataBuilder builder;
    builder.AddAssembly(assembly);
    tools::LoadGameDescription(builder, json, {});
    return RunBuiltGame(builder, workingDir, extraArgs);
}

std::string WriteBuiltGame(tools::GameDataBuilder& builder, const std::string& folder)
{
    const std::vector<uint8_t> bytes = builder.Build();
    const std::string path = folder + "/game.win";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    for (const auto& [name, group] : builder.BuildAudioGroupFiles())
        std::ofstream(folder + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char*>(group.data()), std::streamsize(group.size()));
    return path;
}

ProcessResult RunBuiltGame(tools::GameDataBuilder& builder, const std::string& workingDir,
                           const std::vector<std::string>& extraArgs)
{
    const std::string path = WriteBuiltGame(builder, workingDir);
    std::vector<std::string> args = {"-game", path};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    return RunRunner(args, workingDir);
}
