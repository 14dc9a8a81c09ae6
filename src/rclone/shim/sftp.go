package main

import (
	"context"
	"errors"
	"fmt"
	"os"
	"strings"

	"github.com/rclone/rclone/fs"
	"github.com/rclone/rclone/fs/config/configmap"
	"golang.org/x/crypto/ssh"
	"golang.org/x/crypto/ssh/knownhosts"
)

// rclone 1.60's sftp backend accepts any server key unless it is given a known_hosts file, and
// it has no "host_keys" option. Every sftp fs is therefore made here with a private known_hosts
// file holding exactly the keys pinned in "host_keys", and refused when none is pinned.
func guardSftpBackend() {
	info, err := fs.Find("sftp")
	if err != nil {
		panic(err)
	}
	newFs := info.NewFs
	info.NewFs = func(ctx context.Context, name, root string, m configmap.Mapper) (fs.Fs, error) {
		knownHostsFile, err := writePinnedKeys(m)
		if err != nil {
			return nil, err
		}
		// The backend reads the file once, while it is made.
		defer os.Remove(knownHostsFile)
		return newFs(ctx, name, root, pinnedKeysMapper{m, knownHostsFile})
	}
}

// pinnedKeysMapper hands the backend our known_hosts file whatever else was configured.
type pinnedKeysMapper struct {
	configmap.Mapper
	knownHostsFile string
}

func (m pinnedKeysMapper) Get(key string) (string, bool) {
	if key == "known_hosts_file" {
		return m.knownHostsFile, true
	}
	return m.Mapper.Get(key)
}

var errNoPinnedKey = errors.New("sftp: " + noPinnedKeyText + ": the remote has no pinned host key")

// writePinnedKeys writes the keys of "host_keys" into a new file readable only by us.
func writePinnedKeys(m configmap.Mapper) (string, error) {
	pinned, _ := m.Get("host_keys")
	keys, err := parsePinnedKeys(pinned)
	if err != nil {
		return "", err
	}
	if len(keys) == 0 {
		return "", errNoPinnedKey
	}
	port, _ := m.Get("port")
	var lines strings.Builder
	for _, key := range keys {
		// The file serves this one server only, so its lines match any host name on the port.
		lines.WriteString(knownhosts.Line([]string{"*:" + portOrDefault(port)}, key) + "\n")
	}
	file, err := os.CreateTemp("", "ordel-known-hosts-*") // mode 0600
	if err != nil {
		return "", err
	}
	_, err = file.WriteString(lines.String())
	if closeErr := file.Close(); err == nil {
		err = closeErr
	}
	if err != nil {
		os.Remove(file.Name())
		return "", err
	}
	return file.Name(), nil
}

func portOrDefault(port string) string {
	if port == "" {
		return "22"
	}
	return port
}

// parsePinnedKeys reads OpenSSH key texts ("type base64") separated by ",".
func parsePinnedKeys(text string) ([]ssh.PublicKey, error) {
	var keys []ssh.PublicKey
	for _, piece := range strings.Split(text, ",") {
		piece = strings.Trim(piece, " \t")
		if piece == "" {
			continue
		}
		key, _, _, _, err := ssh.ParseAuthorizedKey([]byte(piece))
		if err != nil {
			return nil, fmt.Errorf("sftp: a pinned host key cannot be read: %w", err)
		}
		keys = append(keys, key)
	}
	return keys, nil
}
