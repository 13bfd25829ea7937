/*
 * Finds the environment's password-reset client by a dynamic cast of its authentication service,
 * so any other kind of service yields null. It also keeps a process-wide map from an environment's
 * address to its attached file opener. The map holds plain pointers, and an entry stays until null
 * is attached for that environment.
 */
#include "platform/password_reset.h"

#include <map>

#include "platform/environment.h"

namespace platform {

namespace {

// Main thread only, as every screen and its environment.
std::map<const Environment*, FileOpener*>& fileOpeners() {
    static std::map<const Environment*, FileOpener*> openers;
    return openers;
}

}  // namespace

PasswordResetClient* passwordResetClient(const Environment& env) {
    return dynamic_cast<PasswordResetClient*>(env.auth);
}

void attachFileOpener(const Environment& env, FileOpener* opener) {
    if (opener)
        fileOpeners()[&env] = opener;
    else
        fileOpeners().erase(&env);
}

FileOpener* fileOpenerOf(const Environment& env) {
    const auto found = fileOpeners().find(&env);
    return found == fileOpeners().end() ? nullptr : found->second;
}

}  // namespace platform
