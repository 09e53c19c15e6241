// The game program kiro.
#include "core/mother.hpp"
#include "core/startup.hpp"

namespace {

int32_t registerSupervisor() { return g_mother.registerChain(); }
void shutdownSupervisor() { g_mother.shutdown(); }

}  // namespace

int main() {
    ProgramHooks hooks{registerSupervisor, shutdownSupervisor};
    return runProgram(hooks);
}
