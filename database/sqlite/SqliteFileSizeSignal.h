#pragma once
// A file-size limit (ulimit -f) must make a write of the reserves database fail with an error
// that the commit rolls back and reports, not kill the host with SIGXFSZ in the middle of it.
namespace database::sqlite {

// Ignores SIGXFSZ for the process unless the host has a handler of its own for it, so that a
// write past the limit fails with EFBIG. Idempotent; called before a database is opened.
void IgnoreFileSizeSignal();

}  // namespace database::sqlite
