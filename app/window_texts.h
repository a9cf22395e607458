// The window's own texts beside the resources', in code page 936 like every text of the
// program: the data exchange's refusal and the window menu's own entries.
#pragma once

namespace quelb::window_texts {

// 请输入不超过 %d 个字符。
inline constexpr char kMaxCharsFormat[] =
    "\xc7\xeb\xca\xe4\xc8\xeb\xb2\xbb\xb3\xac\xb9\xfd\x20\x25\x64\x20\xb8\xf6\xd7\xd6\xb7\xfb\xa1\xa3";
// 最小化(&N)
inline constexpr char kMenuMinimize[] = "\xd7\xee\xd0\xa1\xbb\xaf\x28\x26\x4e\x29";
// 关闭(&C)<tab>Alt+F4
inline constexpr char kMenuClose[] = "\xb9\xd8\xb1\xd5\x28\x26\x43\x29\x09\x41\x6c\x74\x2b\x46\x34";

}  // namespace quelb::window_texts
