// The link state of one turnstile as its picture on the main window shows it.
#pragma once

//! Not in use ("turuncu.png"), connecting ("sari.png"), connected ("1.png") or not
//! connected ("0.png").
enum class TurnstileState { NotInUse, Connecting, Connected, NotConnected };
