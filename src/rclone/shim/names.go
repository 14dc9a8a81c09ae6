package main

import (
	"github.com/rclone/rclone/fs/operations"
	"github.com/rclone/rclone/lib/encoder"
)

// The program names files by what they are called; rclone's paths are in its standard encoding,
// where a control character, for one, stands as the symbol for it ("\n" as "␊") and a name
// holding such a symbol itself is quoted. Both directions are exact, so a name written comes
// back from a listing as it was written.

// libraryPath is the rclone path of a program path.
func libraryPath(programPath string) string {
	return encoder.ToStandardPath(encoder.Identity(), programPath)
}

// programPath is the program path of an rclone path.
func programPath(libraryPath string) string {
	return encoder.FromStandardPath(encoder.Identity(), libraryPath)
}

// renameItem gives a listed item the program's spelling of its path and name.
func renameItem(item *operations.ListJSONItem) {
	item.Path = programPath(item.Path)
	item.Name = programPath(item.Name)
}
