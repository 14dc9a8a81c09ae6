#pragma once

#include "ProviderContract.h"

namespace ordel::test {

/// What the rclone backend offers the provider contract, on every remote: the library neither
/// records nor follows links and applies no permission bits; a folder in a file's way is
/// refused with the library's own error; a folder removal lists the whole tree, so sub-folders
/// holding nothing but junk go with it. The library opens regular files only, so a FIFO is
/// refused instead of waiting for a writer. Remotes hold names as UTF-8 text only.
inline constexpr ContractCapabilities kRcloneContractCapabilities{
    .trash = false,
    .symbolicLinks = false,
    .followsLikeLocalDisk = false,
    .permissions = false,
    .clearsFoldersInTheWay = false,
    .removesSubfolders = true,
    .readsOnlyRegularFiles = true,
    .rawByteNames = false,
};

} // namespace ordel::test
