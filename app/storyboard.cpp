/*
 * Builds a new screen for the given environment from its identifier. The reading screen gets its
 * read-aloud, parallel and study parts attached before it is returned. Any other identifier yields
 * null.
 */
#include "app/storyboard.h"

#include "accounts/profile_view_controller.h"
#include "aloud/read_aloud.h"
#include "app/view_controller.h"
#include "parallel/parallel_view.h"
#include "reading/bible_view_controller.h"
#include "study/study_view.h"

namespace app {

platform::Storyboard mainStoryboard() {
    return [](const std::string& identifier, platform::Environment& env) -> std::unique_ptr<platform::Screen> {
        if (identifier == "ViewController") return std::make_unique<ViewController>(env);
        if (identifier == "BibleViewController") {
            auto screen = std::make_unique<reading::BibleViewController>(env);
            // Each part is built on the screen it joins, so the screen has to exist before any
            // part is attached.
            screen->attach(std::make_unique<aloud::ReadAloud>(*screen));
            screen->attach(std::make_unique<parallel::ParallelView>(*screen));
            screen->attach(std::make_unique<study::StudyView>(*screen));
            return screen;
        }
        if (identifier == "ProfileViewController") return std::make_unique<accounts::ProfileViewController>(env);
        return nullptr;
    };
}

}  // namespace app
