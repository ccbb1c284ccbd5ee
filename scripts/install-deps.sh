#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Asks dpkg first and
# touches apt only when something is missing, so a warm machine pays nothing.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

packages=(
  cmake g++ ninja-build ccache
  # the linker: lld links the project's libraries and programs in about a third of ld.bfd's time
  lld
  libinsighttoolkit5-dev
  libvtk9-dev
  qt6-base-dev libqt6opengl6-dev qt6-charts-dev
  libboost-dev
  libgdcm-dev libgdcm-tools
  libdcmtk-dev
  libopencv-dev
  libtinyxml2-dev
  libeigen3-dev
  liblbfgsb-dev
  nlohmann-json3-dev
  zlib1g-dev
  # ISA-L: inflates the compressed images several times faster than zlib
  libisal-dev
  libgtest-dev
  xvfb xauth libgl1-mesa-dri
  locales
  # the cross-tool tests: nibabel and DIPY read the toolkit's files; MRtrix3 is the peer
  # for nibabel's scanner DICOM files
  python3-nibabel python3-dipy mrtrix3
  # the DICOM cross-tool test: pydicom writes known-answer series, dcm2niix is the control
  dcm2niix python3-pydicom
  # the DICOM tractogram cross-tool test: dciodvfy checks the objects written, dcmdump reads them
  dicom3tools dcmtk
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  sudo_cmd=(sudo)
fi

if [[ ${#missing[@]} -gt 0 ]]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q </dev/null
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}" </dev/null
fi

# The tests check that numbers are written the same under a decimal-comma
# locale, so one such locale must exist.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  echo "install-deps: generating the de_DE.UTF-8 locale"
  "${sudo_cmd[@]}" localedef -i de_DE -f UTF-8 de_DE.UTF-8 </dev/null
fi
