// Linked with one layer of the program whole and with nothing but what that
// layer declares it needs: the build fails if the layer calls into anything
// above it.
int main()
{
    return 0;
}
