// The program that links one layer of the engine whole (cmake/Layers.cmake).
int main() {
    return 0;
}
