// flickmake's subcommands. Each registers its options on the command line
// and runs once the line is parsed; what they share is here.
#pragma once

#include <memory>
#include <string>

#include <CLI/CLI.hpp>

#include "authoring/diagnostic.h"
#include "command_line/command_line.h"

namespace flickwright::flickmake {

inline constexpr int kExitMade = 0;
inline constexpr int kExitFailed = 1;

class Command {
public:
    virtual ~Command() = default;
    // The exit status.
    virtual int Run() = 0;
    bool Parsed() const { return app_->parsed(); }

protected:
    explicit Command(CLI::App* app) : app_(app) {}
    CLI::App* app_;
};

std::unique_ptr<Command> AddBuildCommand(CLI::App& flickmake);

void PrintFailure(const std::string& message);
void PrintWarnings(const authoring::Warnings& warnings);

}  // namespace flickwright::flickmake
