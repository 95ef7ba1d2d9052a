// Carrier of the precompiled Qt headers that the Qt libraries reuse (cmake/QvBuildSpeed.cmake).
