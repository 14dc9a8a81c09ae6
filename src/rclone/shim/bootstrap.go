// Command rcloneshim is the C shared library over rclone that the program loads with dlopen.
// The entry points are declared in ordel_rclone.h.
//
// This file must stay the first of the package in name order, with configenv as its first
// import, so that the environment is prepared before any rclone package initialises.
package main

import (
	_ "ordel/rcloneshim/configenv"

	"context"

	_ "github.com/rclone/rclone/backend/b2"
	_ "github.com/rclone/rclone/backend/crypt"
	_ "github.com/rclone/rclone/backend/local"
	_ "github.com/rclone/rclone/backend/s3"
	_ "github.com/rclone/rclone/backend/sftp"
	_ "github.com/rclone/rclone/backend/webdav"
	"github.com/rclone/rclone/fs"
	"github.com/rclone/rclone/fs/rc"
)

func main() {}

// Defaults that hold from the first call of any entry point: never prompt on the terminal
// (an encrypted config file would ask for its password) and keep rclone's own log quiet,
// since its lines can quote connection strings.
func init() {
	ci := fs.GetConfig(context.Background())
	ci.AskPassword = false
	ci.LogLevel = fs.LogLevelCritical
	rc.AddOption("main", ci)
	guardSftpBackend()
	watchCryptBackend()
	registerCalls()
}
