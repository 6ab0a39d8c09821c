/* Visual Studio's precompiled header, which its project templates include first: empty here. */
