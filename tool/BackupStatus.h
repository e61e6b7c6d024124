#pragma once

namespace skolvane {

// The exit statuses of the two forms, for deployment systems.
enum BackupStatus {
    kWhole = 0,          // every line said "OK."
    kNotWhole = 1,       // a line said "Failed."
    kNoBean = 2,         // "-u": the text names no bean; "-r": the folder holds no backup
    kBackupUnwritten = 3 // "-u": the backup could not be written; nothing was removed
};

}  // namespace skolvane
