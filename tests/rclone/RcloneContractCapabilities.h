#pragma once

#include "ProviderContract.h"

namespace ordel::test {

/// What the rclone backend offers the provider contract, on every remote: the library neither
/// records nor follows links and applies no permission bits; a folder in a file's way is
/// refused with the library's own error; a folder removal lists the whole tree, so sub-folders
/// holding nothing but junk go with it. A read of a FIFO on a local folder opens it and waits
/// for a writer, before the read can be cancelled: a fault of the library's read open.
inline constexpr ContractCapabilities kRcloneContractCapabilities{
    .trash = false,
    .symbolicLinks = false,
    .followsLikeLocalDisk = false,
    .permissions = false,
    .clearsFoldersInTheWay = false,
    .removesSubfolders = true,
    .readsOnlyRegularFiles = false,
};

} // namespace ordel::test
