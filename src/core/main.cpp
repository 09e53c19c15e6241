// The game program kiro.
#include "core/startup.hpp"
#include "game/supervisor.hpp"

int main() {
    ProgramHooks hooks{supervisor::registerChain, supervisor::shutdown};
    return runProgram(hooks);
}
