/* Visual Studio's older precompiled header, which its project templates include first: empty
   here. */
