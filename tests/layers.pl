#!/usr/bin/perl
# Keeps every source file in its layer.  From the bottom:
#   devlib/  platform/  base/  wave/  panels/  app/ with res/
# A file may include headers of its own layer and of the layers below it,
# never of a layer above, however the include is spelled: a bare name, a path
# relative to the file, to an include directory or to the source root, an
# absolute path (into this checkout or another).  Below the shell no file
# names the application object, the document or another class of the shell.
# Prints each offending line and fails when there is one.
# Usage: perl tests/layers.pl [source root]   (default: the folder above this one)
# Only perl-base, which every Debian system has.
use strict;
use warnings;
use Cwd qw(abs_path);
use File::Basename qw(dirname);

my $root = abs_path($ARGV[0] // dirname(abs_path($0)) . '/..');
chdir $root or die "layers: cannot enter $root: $!\n";

my @order = qw(devlib platform base wave panels app);
my %rank = (devlib => 0, platform => 1, base => 2, wave => 3, panels => 4, app => 5, res => 5);
# The include directories each layer's build gives its own files.
my %incdirs = (devlib => ['devlib', 'devlib/src'], platform => ['platform'], base => ['base'],
               wave => ['wave'], panels => ['panels'], app => ['app', 'res']);

# A path with "." and ".." taken out, without asking the file system.
sub tidy {
    my ($p) = @_;
    my @out;
    for my $c (split m{/+}, $p) {
        next if $c eq '' || $c eq '.';
        if ($c eq '..') { pop @out; next; }
        push @out, $c;
    }
    return '/' . join('/', @out);
}

sub canonical {
    my ($p) = @_;
    if (-e $p) {
        my $a = abs_path($p);
        return $a if defined $a;
    }
    return tidy($p);
}

# The layer a path lies in: by where it is in this tree, else (a path into
# another checkout, or one that does not exist) by the last of its folders
# named after a layer.
sub layer_of_path {
    my ($p) = @_;
    if (index($p, "$root/") == 0) {
        my ($top) = substr($p, length($root) + 1) =~ m{^([^/]+)};
        return $top if defined $rank{$top};
        return '';
    }
    my @dirs = split m{/+}, $p;
    pop @dirs;
    my $found = '';
    for my $c (@dirs) { $found = $c if defined $rank{$c}; }
    return $found;
}

our @all_sources;

# The layer of the header an include names, as the compiler of the including
# file would find it, or as any layer's include directory or the source root
# would.  Empty for a header outside the project (Qt, the C++ library).
sub header_layer {
    my ($file, $inc) = @_;
    return layer_of_path(canonical($inc)) if $inc =~ m{^/};
    my $near = "$root/" . dirname($file) . "/$inc";
    return layer_of_path(canonical($near)) if -e $near;
    for my $l (@order) {
        for my $d ('.', @{$incdirs{$l}}) {
            my $cand = "$root/$d/$inc";
            return layer_of_path(canonical($cand)) if -e $cand;
        }
    }
    # Found nowhere the build looks: a path that names a layer by its folders,
    # else the lowest layer holding a header of that name.
    my $by_folders = $inc =~ m{/} ? layer_of_path(tidy($inc)) : '';
    return $by_folders if $by_folders ne '';
    my $lowest = '';
    for my $p (@all_sources) {
        next unless $p eq $inc || substr($p, -length($inc) - 1) eq "/$inc";
        my ($top) = $p =~ m{^([^/]+)};
        $lowest = $top if $lowest eq '' || $rank{$top} < $rank{$lowest};
    }
    return $lowest;
}

# The names of the shell: every class or struct its headers declare at file
# scope, and the application object.
my %shell = (theApp => 1);
for my $h (glob('app/*.h'), glob('res/*.h')) {
    open my $fh, '<', $h or die "layers: $h: $!\n";
    while (<$fh>) {
        $shell{$2} = 1 if /^(class|struct)\s+([A-Za-z_]\w*)\s*(?:final)?\s*(?::|\{|$)/;
    }
}
my $names = join '|', map { quotemeta } sort keys %shell;
my $names_re = qr/\b($names)\b/;

# A file's lines with comments and string literals blanked.
sub code_lines {
    my ($file) = @_;
    open my $fh, '<', $file or die "layers: $file: $!\n";
    my @lines = <$fh>;
    my $in_block = 0;
    my @out;
    for my $line (@lines) {
        chomp $line;
        my $text = '';
        my $rest = $line;
        while (length $rest) {
            if ($in_block) {
                my $e = index($rest, '*/');
                if ($e < 0) { $rest = ''; last; }
                $rest = substr($rest, $e + 2);
                $in_block = 0;
                next;
            }
            if ($rest =~ m{^(.*?)(//|/\*|")}s) {
                $text .= $1;
                my $tok = $2;
                $rest = substr($rest, length($1) + length($tok));
                if ($tok eq '//') { $rest = ''; last; }
                if ($tok eq '/*') { $in_block = 1; $text .= ' '; next; }
                # A string literal: kept as written in an include line, else blanked.
                if ($rest =~ m{^((?:[^"\\]|\\.)*)"}s) {
                    my $lit = $1;
                    $rest = substr($rest, length($lit) + 1);
                    $text .= ($text =~ /^\s*#\s*include\s*$/) ? "\"$lit\"" : '""';
                } else {
                    $text .= '"' . $rest;
                    $rest = '';
                }
                next;
            }
            $text .= $rest;
            $rest = '';
        }
        push @out, $text;
    }
    return @out;
}

sub sources_under {
    my ($dir) = @_;
    my @found;
    opendir my $dh, $dir or return ();
    for my $e (sort readdir $dh) {
        next if $e eq '.' || $e eq '..';
        my $p = "$dir/$e";
        if (-d $p && !-l $p) { push @found, sources_under($p); }
        elsif ($e =~ /\.(h|hpp|hh|c|cc|cpp|cxx|inc|ipp)$/) { push @found, $p; }
    }
    return @found;
}

@all_sources = map { sources_under($_) } grep { -d } (@order, 'res');

my $failures = 0;
for my $layer (qw(devlib platform base wave panels)) {
    next unless -d $layer;
    for my $file (sources_under($layer)) {
        my @code = code_lines($file);
        for my $i (0 .. $#code) {
            my $line = $code[$i];
            if ($line =~ /^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)/) {
                my $inc = $1 // $2;
                my $target = header_layer($file, $inc);
                if ($target ne '' && $rank{$target} > $rank{$layer}) {
                    printf "%s:%d: %s/ includes a header of %s/: %s\n", $file, $i + 1, $layer, $target, $line;
                    $failures++;
                }
            } elsif ($layer ne 'devlib' && $line =~ $names_re) {
                printf "%s:%d: %s/ names the shell (%s): %s\n", $file, $i + 1, $layer, $1, $line;
                $failures++;
            }
        }
    }
}

if ($failures) {
    print "layers: $failures line(s) reach up a layer\n";
    exit 1;
}
print "layers: every include and name stays in its layer\n";
exit 0;
