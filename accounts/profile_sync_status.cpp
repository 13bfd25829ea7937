// Where the reader's changes go, said below the form: "All changes saved on sync.example.org",
// "Offline · 3 changes waiting · last saved 10:42", "Saved on this computer".
#include "accounts/profile_view_controller.h"
#include "syncstatus/status_text.h"

namespace accounts {

void ProfileViewController::followSyncStatus() {
    syncStatusObservation_.follow(platform::syncStatusOf(env().database),
                                  whileAlive([this](const platform::SyncStatus& status) {
                                      if (syncStatus) syncStatus->text = syncstatus::statusLineText(status);
                                  }));
}

}  // namespace accounts
