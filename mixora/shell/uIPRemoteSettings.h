// The remote server's settings as the settings file holds them ([Controllers]).
#pragma once

#include "uIPRemoteControl.h"

class TMixoraSettings;

TIPRemoteSettings IPRemoteSettings(const TMixoraSettings& settings);
