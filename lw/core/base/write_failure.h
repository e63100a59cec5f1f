#pragma once

#include <QString>

namespace lw {

/// Why `file` cannot be written, found where the system lets it be found: an entry on its path
/// that is not a folder, `file` itself being a folder, the volume that holds it being read-only
/// or full, or the system's answer when the file is opened for writing or a new file is made
/// beside it. Empty when none of these fails. It changes nothing on the disk.
QString write_failure_cause(const QString& file);

} // namespace lw
