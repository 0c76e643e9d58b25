/*
 * Turns assembly and a JSON description into a game file and plays it. The text overload of
 * RunBuiltGame fills a builder and hands it to the builder overload, which writes the file and
 * then starts the runner in the same folder.
 */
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

void AddCreateEventGame(tools::GameDataBuilder& builder, const std::string& assembly)
{
    builder.AddAssembly(assembly);
    // The event names its code entry, so the assembly must define "create". Object 0 is "reader",
    // and room 0 is the single room in the order.
    tools::LoadGameDescription(builder, R"({
        "header": {"room_order": [0]},
        "objects": [{"name": "reader", "events": [{"type": 0, "subtype": 0, "code": "create"}]}],
        "rooms": [{"name": "rm", "instances": [{"x": 0, "y": 0, "object": 0, "id": 100001}]}]
    })");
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
