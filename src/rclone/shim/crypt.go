package main

import (
	"context"
	"errors"
	"sync"

	"github.com/rclone/rclone/backend/crypt"
	"github.com/rclone/rclone/fs"
	"github.com/rclone/rclone/fs/config/configmap"
	"github.com/rclone/rclone/fs/walk"
)

// rclone 1.60's crypt backend silently skips names that do not decrypt (strict_names is
// ignored), so a wrong password lists an empty folder. The cipher of every crypt fs is kept
// here, and listings check the wrapped remote's names with it.
var cryptCiphers sync.Map // fs.Fs → *crypt.Cipher

var errUndecryptableName = errors.New("crypt: a name in this folder does not decrypt: the password or the name encryption settings are wrong")

func watchCryptBackend() {
	info, err := fs.Find("crypt")
	if err != nil {
		panic(err)
	}
	newFs := info.NewFs
	info.NewFs = func(ctx context.Context, name, root string, m configmap.Mapper) (fs.Fs, error) {
		f, err := newFs(ctx, name, root, m)
		if f != nil {
			if cipher, cipherErr := crypt.NewCipher(m); cipherErr == nil {
				cryptCiphers.Store(f, cipher)
			}
		}
		return f, err
	}
}

// checkCryptNames fails when a crypt fs would drop a name below dir, down to maxLevel levels
// (-1 for all), on every crypt layer of f.
func checkCryptNames(ctx context.Context, f fs.Fs, dir string, maxLevel int) error {
	value, ok := cryptCiphers.Load(f)
	if !ok {
		return nil
	}
	cipher := value.(*crypt.Cipher)
	wrapped := f.(fs.UnWrapper).UnWrap()
	wrappedDir := cipher.EncryptDirName(dir)
	err := walk.ListR(ctx, wrapped, wrappedDir, true, maxLevel, walk.ListAll, func(entries fs.DirEntries) error {
		for _, entry := range entries {
			if !decrypts(cipher, entry) {
				return errUndecryptableName
			}
		}
		return nil
	})
	if err != nil {
		return err
	}
	return checkCryptNames(ctx, wrapped, wrappedDir, maxLevel)
}

func decrypts(cipher *crypt.Cipher, entry fs.DirEntry) bool {
	var err error
	if _, isDir := entry.(fs.Directory); isDir {
		_, err = cipher.DecryptDirName(entry.Remote())
	} else {
		_, err = cipher.DecryptFileName(entry.Remote())
	}
	return err == nil
}
