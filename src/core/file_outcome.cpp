/*
 * Sorts a system error number into the reasons a host can word, giving related numbers one reason
 * and keeping the number itself beside it.
 */
#include "core/file_outcome.h"

#include <cerrno>

namespace quibel {

FileOutcome file_outcome_from_errno(int e) {
    FileOutcome r;
    r.sys_errno = e;
    switch (e) {
    // Zero still counts as a failure, so no result from here is ever ok().
    case 0:
        r.error = FileError::other;
        break;
    case ENOENT:
        r.error = FileError::missing;
        break;
    case ENOTDIR:
        r.error = FileError::not_a_folder;
        break;
    case EACCES:
    case EPERM:
        r.error = FileError::permission_denied;
        break;
    case EROFS:
        r.error = FileError::read_only_fs;
        break;
    case ENOSPC:
    case EDQUOT:
        r.error = FileError::no_space;
        break;
    case EISDIR:
        r.error = FileError::is_folder;
        break;
    case ENXIO:
    case ENODEV:
        r.error = FileError::not_regular;
        break;
    case ELOOP:
        r.error = FileError::link_loop;
        break;
    case ENAMETOOLONG:
        r.error = FileError::name_too_long;
        break;
    case EIO:
        r.error = FileError::io_error;
        break;
    case ENOMEM:
        r.error = FileError::no_memory;
        break;
    // `sys_errno` is what tells these apart: EMFILE and EBUSY, for example, both end here as
    // `other`.
    default:
        r.error = FileError::other;
        break;
    }
    return r;
}

} // namespace quibel
