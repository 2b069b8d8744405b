#!/usr/bin/env perl
# Whether two texts are the same but for numbers that differ in their last
# digits, as two C runtimes' arithmetic makes them: every word and every
# integer the same, and each other number within RELATIVE of the larger of
# the pair, within one unit of its last printed digit, or within 1e-6 of the
# other (a figure near zero, such as the spectral deviation of a region of
# dither noise, differs by more than RELATIVE of itself).
#
#   compare-numbers.pl A B RELATIVE
#
# With RELATIVE "words", only the words are held, and any number may differ.
# Prints the largest relative difference and exits 0, or prints the first
# difference beyond the bound and exits 1.
use strict;
use warnings;

my ($file_a, $file_b, $relative) = @ARGV;
die "usage: compare-numbers.pl A B RELATIVE\n" unless defined $relative;

sub slurp {
    local $/;
    open my $handle, '<', $_[0] or die "compare-numbers: cannot read $_[0]\n";
    my $text = <$handle>;
    return defined $text ? $text : '';
}

my $near_zero = 1e-6;
my $number = qr/(-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?)/;
my @a = split $number, slurp($file_a);
my @b = split $number, slurp($file_b);
if (@a != @b) {
    print "not the same words\n";
    exit 1;
}

my $largest = 0;
for my $i (0 .. $#a) {
    next if $a[$i] eq $b[$i];
    if ($i % 2 == 0) {
        print "«$a[$i]» vs «$b[$i]»\n";
        exit 1;
    }
    next if $relative eq 'words';
    my ($x, $y) = ($a[$i], $b[$i]);
    if ($x !~ /[.eE]/ || $y !~ /[.eE]/) {
        print "the integers $x vs $y\n";
        exit 1;
    }
    my $last_digit = ($x =~ /\.(\d+)$/) ? 10**-length($1) : 0;
    my $scale = abs($x) > abs($y) ? abs($x) : abs($y);
    my $difference = abs($x - $y);
    next if $difference <= $last_digit || $difference <= $near_zero;
    my $share = $difference / $scale;
    if ($share > $relative) {
        printf "%s vs %s, %.2g apart\n", $x, $y, $share;
        exit 1;
    }
    $largest = $share if $share > $largest;
}
printf "%.2g\n", $largest;
