// Package configenv prepares the process environment before rclone's packages initialise.
//
// rclone's configuration package picks its configuration file while it initialises and creates
// ~/.config/rclone/ unless RCLONE_CONFIG is set, so this package must be imported ahead of every
// rclone package. Remotes reach the library only as connection strings; config/setpath can still
// point it at a file later.
package configenv

import "os"

func init() {
	os.Setenv("RCLONE_CONFIG", os.DevNull)
	// rclone 1.60's S3 client fails with "unsupported transport" when this is set.
	os.Unsetenv("AWS_CA_BUNDLE")
}
