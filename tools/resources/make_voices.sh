#!/bin/sh
# Speaks the tutorial welcome in English and Japanese with espeak-ng and encodes each one as the
# application encodes its recordings.  Usage: make_voices.sh TOOL OUTDIR
# (TOOL is the built tavri-make-resources; tools/resources/regenerate voices passes both.)
set -eu
tool=$1
out=$2
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The Japanese text is written in kana so that the synthesizer reads every word.
english="Welcome to TAVRI! Record your voice, post it right where you are, and listen to the voices around you. Let's get started!"
japanese="ようこそ、タブリへ！ こえを ろくおんして、いま いる ばしょに とうこうしよう。 まわりの こえも、きいてみてね。"

espeak-ng -v en-us -s 150 -w "$tmp/eng.wav" "$english"
espeak-ng -v ja -s 140 -w "$tmp/jpn.wav" "$japanese"
ASAN_OPTIONS=detect_leaks=0 "$tool" voice "$tmp/eng.wav" "$out/TutorialVoice-eng.mp3"
ASAN_OPTIONS=detect_leaks=0 "$tool" voice "$tmp/jpn.wav" "$out/TutorialVoice-jpn.mp3"
