package main

import (
	"context"
	"encoding/json"
	"errors"
	"fmt"
	"net/http"
	"sort"
	"sync"

	"github.com/rclone/rclone/fs"
	"github.com/rclone/rclone/fs/config"
	"github.com/rclone/rclone/fs/config/configfile"
	"github.com/rclone/rclone/fs/operations"
	"github.com/rclone/rclone/fs/rc"
)

var initializeOnce sync.Once

// initialize is RcloneInitialize: the configuration stays in memory until config/setpath
// names a file.
func initialize() {
	initializeOnce.Do(func() {
		_ = config.SetConfigPath("")
	})
}

// callMethod runs one remote-procedure method and returns its JSON output and status.
func callMethod(ctx context.Context, method, input string) (string, int) {
	in := rc.Params{}
	if input != "" {
		if err := json.Unmarshal([]byte(input), &in); err != nil {
			return errorOutput(errors.New("the input is not a JSON object"), http.StatusBadRequest)
		}
	}
	call := rc.Calls.Get(method)
	if call == nil {
		return errorOutput(fmt.Errorf("couldn't find method %q", method), http.StatusNotFound)
	}
	if remote, ok := in["remote"].(string); ok {
		in["remote"] = libraryPath(remote)
	}
	out, err := call.Fn(ctx, in)
	if method == "operations/rmdir" || method == "operations/purge" || method == "operations/rmdirs" {
		forgetDavFolders()
	}
	if err != nil {
		// rc.Error picks the status for well-known failures; its echo of the input
		// (connection strings with reversible secrets) is dropped.
		result, status := rc.Error(method, in, err, http.StatusInternalServerError)
		delete(result, "input")
		result["error"] = errorText(err, connectionStrings(in)...)
		return marshalOutput(result, status)
	}
	if out == nil {
		out = rc.Params{}
	}
	if item, ok := out["item"].(*operations.ListJSONItem); ok && item != nil {
		renameItem(item)
	}
	return marshalOutput(out, http.StatusOK)
}

func errorOutput(err error, status int) (string, int) {
	return marshalOutput(rc.Params{"error": err.Error(), "status": status}, status)
}

func marshalOutput(out rc.Params, status int) (string, int) {
	text, err := json.Marshal(out)
	if err != nil {
		return errorOutput(errors.New("the output could not be written as JSON"), http.StatusInternalServerError)
	}
	return string(text), status
}

// connectionStrings are the inputs whose secrets never reach an error text.
func connectionStrings(in rc.Params) []string {
	var found []string
	for _, key := range []string{"fs", "srcFs", "dstFs"} {
		if s, err := in.GetString(key); err == nil {
			found = append(found, s)
		}
	}
	return found
}

func registerCalls() {
	rc.Add(rc.Call{
		Path:  "config/setpath",
		Fn:    setConfigPath,
		Title: "Point the configuration at a file (\"path\"), or keep it in memory with /dev/null",
	})
	// Replaces rclone's own version: paths come back relative to the listed folder, and a
	// crypt listing that drops a name it cannot decrypt is an error.
	rc.Add(rc.Call{
		Path:  "operations/list",
		Fn:    listMethod,
		Title: "List a folder (\"fs\", \"remote\", \"opt\")",
	})
	rc.Add(rc.Call{
		Path:  "ordel/backends",
		Fn:    backendTypes,
		Title: "The backend types built into this library (\"types\")",
	})
}

// backendTypes lists every type text a connection string may name, as the backend lookup
// accepts them: each backend's name, flag prefix and file name.
func backendTypes(ctx context.Context, in rc.Params) (rc.Params, error) {
	seen := map[string]bool{}
	types := []string{}
	for _, info := range fs.Registry {
		for _, name := range []string{info.Name, info.Prefix, info.FileName()} {
			if name != "" && !seen[name] {
				seen[name] = true
				types = append(types, name)
			}
		}
	}
	sort.Strings(types)
	return rc.Params{"types": types}, nil
}

var configMu sync.Mutex

func setConfigPath(ctx context.Context, in rc.Params) (rc.Params, error) {
	path, err := in.GetString("path")
	if err != nil {
		return nil, err
	}
	configMu.Lock()
	defer configMu.Unlock()
	previous := config.GetConfigPath()
	if err := config.SetConfigPath(path); err != nil {
		return nil, err
	}
	if config.GetConfigPath() == "" {
		forgetConfigFile()
		return rc.Params{}, nil
	}
	if err := loadConfigFile(); err != nil {
		// Back to what was in use before: that file again, or an empty memory store.
		_ = config.SetConfigPath(previous)
		_ = loadConfigFile()
		forgetConfigFile()
		return nil, err
	}
	return rc.Params{}, nil
}

// loadConfigFile reads the file at the configured path into a fresh store. It is loaded here
// first because rclone itself ends the process when a file it loads is unreadable.
func loadConfigFile() error {
	if config.GetConfigPath() == "" {
		return nil
	}
	configfile.Install()
	if err := config.Data().Load(); err != nil && err != config.ErrorConfigFileNotFound {
		return err
	}
	config.LoadedData()
	return nil
}

// forgetConfigFile empties the in-memory copy of a file used before, without saving.
func forgetConfigFile() {
	if config.GetConfigPath() != "" {
		return
	}
	data := config.Data()
	for _, section := range data.GetSectionList() {
		data.DeleteSection(section)
	}
}

func listMethod(ctx context.Context, in rc.Params) (rc.Params, error) {
	f, remote, err := rc.GetFsAndRemote(ctx, in)
	if err != nil {
		return nil, err
	}
	var opt operations.ListJSONOpt
	if err := in.GetStructMissingOK("opt", &opt); err != nil {
		return nil, err
	}
	items, err := listFolder(ctx, f, remote, &opt, nil)
	if errors.Is(err, fs.ErrorDirNotFound) {
		// Removed since an upload made it, or never there: the next upload makes it (again).
		if fsString, stringErr := in.GetString("fs"); stringErr == nil {
			forgetDavFolder(fsString, remote)
		}
	}
	if err != nil {
		return nil, err
	}
	return rc.Params{"list": items}, nil
}
