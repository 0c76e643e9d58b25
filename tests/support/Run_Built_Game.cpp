#include "support/Run_Built_Game.h"

#include "GameDataJson.h"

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
    const std::string path = folder + "/game.win";
    builder.WriteFile(path);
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
