// Fixed texts of the program's string table (UTF-8).
#pragma once

namespace zavix::str {
inline constexpr const char* AppTitle = "VarnikKVL-P7000S设备测试系统";   // message boxes
inline constexpr const char* DocTitle = "Varnik设备测试系统";            // document title
inline constexpr const char* FrameTitle = "KVL-P7000S";                  // frame title
inline constexpr const char* TreeRoot = "KVL-P7000S Node";
inline constexpr const char* AboutCaption = "关于 Zavix";
inline constexpr const char* AboutVersion = "Zavix V6.05.12";
inline constexpr const char* AboutNotice = "Copyright (C) Varnik";
inline constexpr const char* AboutWebLabel = "详细资料请连接至官网查看：";
inline constexpr const char* DefaultWebAddress = "http://www.varnik.example";
inline constexpr const char* OleInitFailed = "初始化OLE DLL失败!";

// Status-bar prompts of the commands
inline constexpr const char* PromptConnect = "连接模块";
inline constexpr const char* PromptReconnect = "重新连接";
inline constexpr const char* PromptDelete = "删除设备";
inline constexpr const char* PromptTestModule = "测试模块";
inline constexpr const char* PromptSaveBase = "保存模块基本参数";
inline constexpr const char* PromptLoadBase = "加载模块基本配置参数";
}  // namespace zavix::str
