package main

import (
	"errors"
	"sort"
	"strconv"
	"strings"
	"syscall"

	"github.com/rclone/rclone/fs/fspath"
)

// nameTooLongText is the marker the program maps to its own message.
const nameTooLongText = "ordel:nameTooLong"

var errNameTooLong = errors.New(nameTooLongText)

// The host-key texts the program recognises to pin the server's keys again.
const (
	hostKeyMismatchText = "host key mismatch: the server's key is not one of the pinned keys"
	noPinnedKeyText     = "no key is pinned for this algorithm"
)

// errorText turns a failure into the text handed to the program: the name-too-long marker,
// host-key refusals in the words the program looks for, and no secret of the connection
// strings the call was given.
func errorText(err error, connectionStrings ...string) string {
	if isNameTooLong(err) {
		return nameTooLongText
	}
	text := err.Error()
	text = strings.ReplaceAll(text, keyMismatch, hostKeyMismatchText)
	text = strings.ReplaceAll(text, "knownhosts: key is unknown", noPinnedKeyText)
	return redact(text, connectionStrings)
}

func isNameTooLong(err error) bool {
	return errors.Is(err, errNameTooLong) || errors.Is(err, syscall.ENAMETOOLONG) ||
		strings.Contains(err.Error(), syscall.ENAMETOOLONG.Error())
}

// redact replaces every connection string (and the ones nested in their parameters) by
// "remote" and every secret-looking parameter value by "***", in plain and in Go-quoted form.
func redact(text string, connectionStrings []string) string {
	replacements := map[string]string{}
	for _, s := range connectionStrings {
		collectSecrets(s, replacements)
	}
	// Longest first, so that a nested string does not break its enclosing one.
	found := make([]string, 0, len(replacements))
	for s := range replacements {
		found = append(found, s)
	}
	sort.Slice(found, func(i, j int) bool { return len(found[i]) > len(found[j]) })
	for _, s := range found {
		quoted := strconv.Quote(s)
		text = strings.ReplaceAll(text, quoted[1:len(quoted)-1], replacements[s])
		text = strings.ReplaceAll(text, s, replacements[s])
	}
	return text
}

func collectSecrets(connectionString string, into map[string]string) {
	parsed, err := fspath.Parse(connectionString)
	if err != nil || len(parsed.Config) == 0 {
		return
	}
	into[connectionString] = "remote"
	into[parsed.ConfigString] = "remote"
	for key, value := range parsed.Config {
		switch {
		case strings.HasPrefix(value, ":"):
			collectSecrets(value, into)
		case isSecretKey(key) && len(value) > 0:
			into[value] = "***"
		}
	}
}

func isSecretKey(key string) bool {
	for _, word := range []string{"pass", "secret", "token", "key", "auth"} {
		if strings.Contains(key, word) {
			return true
		}
	}
	return false
}
