package main

import (
	"encoding/json"
	"os"

	"github.com/Unknwon/goconfig"
	"github.com/rclone/rclone/fs/config"
)

// readConfigFile reads an rclone configuration file, decrypting it with password when it is
// encrypted, into {"section": {"key": "value"}}. The library's own configuration is untouched.
func readConfigFile(path, password string) (string, string) {
	sections, err := decodeConfigFile(path, password)
	if err != nil {
		return "", errorText(err)
	}
	text, err := json.Marshal(sections)
	if err != nil {
		return "", errorText(err)
	}
	return string(text), ""
}

func decodeConfigFile(path, password string) (map[string]map[string]string, error) {
	file, err := os.Open(path)
	if err != nil {
		return nil, err
	}
	defer file.Close()
	// rclone keeps the configuration key in one process-wide variable.
	configMu.Lock()
	defer configMu.Unlock()
	defer config.ClearConfigPassword()
	if password != "" {
		if err := config.SetConfigPassword(password); err != nil {
			return nil, err
		}
	}
	plain, err := config.Decrypt(file)
	if err != nil {
		return nil, err
	}
	parsed, err := goconfig.LoadFromReader(plain)
	if err != nil {
		return nil, err
	}
	sections := map[string]map[string]string{}
	for _, section := range parsed.GetSectionList() {
		values := map[string]string{}
		for _, key := range parsed.GetKeyList(section) {
			values[key], _ = parsed.GetValue(section, key)
		}
		if section != goconfig.DEFAULT_SECTION || len(values) > 0 {
			sections[section] = values
		}
	}
	return sections, nil
}
